-- The plug-in's section of the Plug-in Manager.
return {
	sectionsForTopOfDialog = function( f, propertyTable )
		return {
			{
				title = "K-58 Vela",
				f:row {
					f:static_text {
						title = "Looks made in K-58 Vela arrive as Camera Raw profiles and presets. "
							.. "Copy the \"K-58\" folder that K-58 Vela wrote into Camera Raw's Settings folder, "
							.. "restart Lightroom Classic, and find the looks in the Develop module under "
							.. "Profile › Browse and in the Presets panel.",
						width_in_chars = 60,
						height_in_lines = 4,
					},
				},
			},
		}
	end,
}
